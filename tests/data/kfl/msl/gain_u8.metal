#pragma clang diagnostic ignored "-Wunused-variable"
#include <metal_stdlib>
using namespace metal;
kernel void _k_result_u8(
  device uint8_t* _b_result_u8_out_0,
  device const uint8_t* _b_input_u8_0,
  constant int32_t* param32_in,
  uint2 grid_idx [[thread_position_in_grid]])
{
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunused-variable"
  const int32_t _u1_x = (int32_t)grid_idx.x;
  const int32_t _u2_y = (int32_t)grid_idx.y;
  const int32_t _extent_result_u8_0 = param32_in[0];
  const int32_t _extent_result_u8_1 = param32_in[1];
  const int32_t _extent_input_u8_0 = param32_in[2];
  const int32_t _extent_input_u8_1 = param32_in[3];
  const float _u0_gain = ((constant float*)param32_in)[4];
#pragma clang diagnostic pop
    uint4 _t0 = uint4(_b_input_u8_0[(clamp(((_u2_y*_extent_input_u8_0)+_u1_x), 0, ((_extent_input_u8_1*_extent_input_u8_0)-1))*4)], _b_input_u8_0[(clamp(((_u2_y*_extent_input_u8_0)+_u1_x), 0, ((_extent_input_u8_1*_extent_input_u8_0)-1))*4)+1], _b_input_u8_0[(clamp(((_u2_y*_extent_input_u8_0)+_u1_x), 0, ((_extent_input_u8_1*_extent_input_u8_0)-1))*4)+2], _b_input_u8_0[(clamp(((_u2_y*_extent_input_u8_0)+_u1_x), 0, ((_extent_input_u8_1*_extent_input_u8_0)-1))*4)+3]);
const uint8_t _t0_0 = _t0.x;
const uint8_t _t0_1 = _t0.y;
const uint8_t _t0_2 = _t0.z;
const uint8_t _t0_3 = _t0.w;
    const float _t1_0 = (((float)_t0_0)/255.000000f);
    const float _t1_1 = (((float)_t0_1)/255.000000f);
    const float _t1_2 = (((float)_t0_2)/255.000000f);
    const float _t1_3 = (((float)_t0_3)/255.000000f);
    const float _u3_c_0 = _t1_0;
    const float _u3_c_1 = _t1_1;
    const float _u3_c_2 = _t1_2;
    const float _u3_c_3 = _t1_3;
    float4 _t2 = clamp(float4((_u3_c_0*_u0_gain), (_u3_c_1*_u0_gain), (_u3_c_2*_u0_gain), (_u3_c_3*_u0_gain)), float4(0.000000f, 0.000000f, 0.000000f, 0.000000f), float4(1.000000f, 1.000000f, 1.000000f, 1.000000f));
const float _t2_0 = _t2.x;
const float _t2_1 = _t2.y;
const float _t2_2 = _t2.z;
const float _t2_3 = _t2.w;
    const float _u4_g_0 = _t2_0;
    const float _u4_g_1 = _t2_1;
    const float _u4_g_2 = _t2_2;
    const float _u4_g_3 = _t2_3;
    const float _u5_w = fmod(((float)_u1_x), 2.000000f);
    float4 _t4 = clamp(float4((255.000000f*_u4_g_0), (255.000000f*_u4_g_1), (255.000000f*_u5_w), (255.000000f*_u3_c_3)), float4(0.000000f, 0.000000f, 0.000000f, 0.000000f), float4(255.000000f, 255.000000f, 255.000000f, 255.000000f));
const float _t4_0 = _t4.x;
const float _t4_1 = _t4.y;
const float _t4_2 = _t4.z;
const float _t4_3 = _t4.w;
    const uint8_t _t3_0 = ((uint8_t)_t4_0);
    const uint8_t _t3_1 = ((uint8_t)_t4_1);
    const uint8_t _t3_2 = ((uint8_t)_t4_2);
    const uint8_t _t3_3 = ((uint8_t)_t4_3);
    _b_result_u8_out_0[((((_u2_y*_extent_result_u8_0)+_u1_x)*4)+0)] = _t3_0;
    _b_result_u8_out_0[((((_u2_y*_extent_result_u8_0)+_u1_x)*4)+1)] = _t3_1;
    _b_result_u8_out_0[((((_u2_y*_extent_result_u8_0)+_u1_x)*4)+2)] = _t3_2;
    _b_result_u8_out_0[((((_u2_y*_extent_result_u8_0)+_u1_x)*4)+3)] = _t3_3;
}
