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
  const int32_t _u0_x = (int32_t)grid_idx.x;
  const int32_t _u1_y = (int32_t)grid_idx.y;
  const int32_t _extent_result_u8_0 = param32_in[0];
  const int32_t _extent_result_u8_1 = param32_in[1];
  const int32_t _extent_input_u8_0 = param32_in[2];
  const int32_t _extent_input_u8_1 = param32_in[3];
#pragma clang diagnostic pop
    const int32_t _rbegin_r0_0 = -2;
    const int32_t _rend_r0_0 = 3;
    const int32_t _rbegin_r0_1 = -2;
    const int32_t _rend_r0_1 = 3;
    float _rres_r0_0 = 0.000000f;
    float _rres_r0_1 = 0.000000f;
    float _rres_r0_2 = 0.000000f;
    float _rres_r0_3 = 0.000000f;
    for(int32_t _u3_dy = _rbegin_r0_1; _u3_dy < _rend_r0_1; _u3_dy++ )
    {
for(int32_t _u2_dx = _rbegin_r0_0; _u2_dx < _rend_r0_0; _u2_dx++ )
    {
uint4 _t1 = uint4(_b_input_u8_0[(clamp((((_u1_y+_u3_dy)*_extent_input_u8_0)+(_u0_x+_u2_dx)), 0, ((_extent_input_u8_1*_extent_input_u8_0)-1))*4)], _b_input_u8_0[(clamp((((_u1_y+_u3_dy)*_extent_input_u8_0)+(_u0_x+_u2_dx)), 0, ((_extent_input_u8_1*_extent_input_u8_0)-1))*4)+1], _b_input_u8_0[(clamp((((_u1_y+_u3_dy)*_extent_input_u8_0)+(_u0_x+_u2_dx)), 0, ((_extent_input_u8_1*_extent_input_u8_0)-1))*4)+2], _b_input_u8_0[(clamp((((_u1_y+_u3_dy)*_extent_input_u8_0)+(_u0_x+_u2_dx)), 0, ((_extent_input_u8_1*_extent_input_u8_0)-1))*4)+3]);
const uint8_t _t1_0 = _t1.x;
const uint8_t _t1_1 = _t1.y;
const uint8_t _t1_2 = _t1.z;
const uint8_t _t1_3 = _t1.w;
const float _t2_0 = (((float)_t1_0)/255.000000f);
const float _t2_1 = (((float)_t1_1)/255.000000f);
const float _t2_2 = (((float)_t1_2)/255.000000f);
const float _t2_3 = (((float)_t1_3)/255.000000f);
_rres_r0_0 = (_rres_r0_0+_t2_0);
_rres_r0_1 = (_rres_r0_1+_t2_1);
_rres_r0_2 = (_rres_r0_2+_t2_2);
_rres_r0_3 = (_rres_r0_3+_t2_3);
    }
    }
    const float _u4_s_0 = _rres_r0_0;
    const float _u4_s_1 = _rres_r0_1;
    const float _u4_s_2 = _rres_r0_2;
    const float _u4_s_3 = _rres_r0_3;
    float4 _t3 = clamp(float4((255.000000f*(_u4_s_0/25.000000f)), (255.000000f*(_u4_s_1/25.000000f)), (255.000000f*(_u4_s_2/25.000000f)), (255.000000f*(_u4_s_3/25.000000f))), float4(0.000000f, 0.000000f, 0.000000f, 0.000000f), float4(255.000000f, 255.000000f, 255.000000f, 255.000000f));
const float _t3_0 = _t3.x;
const float _t3_1 = _t3.y;
const float _t3_2 = _t3.z;
const float _t3_3 = _t3.w;
    const uint8_t _t0_0 = ((uint8_t)_t3_0);
    const uint8_t _t0_1 = ((uint8_t)_t3_1);
    const uint8_t _t0_2 = ((uint8_t)_t3_2);
    const uint8_t _t0_3 = ((uint8_t)_t3_3);
    _b_result_u8_out_0[((((_u1_y*_extent_result_u8_0)+_u0_x)*4)+0)] = _t0_0;
    _b_result_u8_out_0[((((_u1_y*_extent_result_u8_0)+_u0_x)*4)+1)] = _t0_1;
    _b_result_u8_out_0[((((_u1_y*_extent_result_u8_0)+_u0_x)*4)+2)] = _t0_2;
    _b_result_u8_out_0[((((_u1_y*_extent_result_u8_0)+_u0_x)*4)+3)] = _t0_3;
}
