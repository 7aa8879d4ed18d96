#pragma clang diagnostic ignored "-Wunused-variable"
#include <metal_stdlib>
using namespace metal;
kernel void k0_gblock(
  device int32_t* param32_out,
  constant int32_t* param32_in,
  uint grid_idx [[thread_position_in_grid]])
{
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunused-variable"
  const float _u0_strength = ((constant float*)param32_in)[0];
#pragma clang diagnostic pop
const uint8_t _u1_level = ((uint8_t)(_u0_strength*10.000000f));
const int32_t _u2_count = (((int32_t)_u0_strength)+1);
const uint8_t _t0 = _u1_level;
  ((device uint32_t*)param32_out)[0] = (uint32_t)_u1_level;
  ((device int32_t*)param32_out)[1] = _u2_count;
  ((device uint32_t*)param32_out)[2] = (uint32_t)_t0;
}
kernel void _k_result_u8(
  device uint8_t* _b_result_u8_out_0,
  device const uint8_t* _b_input_u8_0,
  constant int32_t* param32_in,
  uint2 grid_idx [[thread_position_in_grid]])
{
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunused-variable"
  const int32_t _u3_x = (int32_t)grid_idx.x;
  const int32_t _u4_y = (int32_t)grid_idx.y;
  const int32_t _extent_result_u8_0 = param32_in[0];
  const int32_t _extent_result_u8_1 = param32_in[1];
  const int32_t _extent_input_u8_0 = param32_in[2];
  const int32_t _extent_input_u8_1 = param32_in[3];
  const uint32_t _u1_level = ((constant uint32_t*)param32_in)[4];
  const int32_t _u2_count = param32_in[5];
#pragma clang diagnostic pop
    uint4 _t1 = uint4(_b_input_u8_0[(clamp(((_u4_y*_extent_input_u8_0)+_u3_x), 0, ((_extent_input_u8_1*_extent_input_u8_0)-1))*4)], _b_input_u8_0[(clamp(((_u4_y*_extent_input_u8_0)+_u3_x), 0, ((_extent_input_u8_1*_extent_input_u8_0)-1))*4)+1], _b_input_u8_0[(clamp(((_u4_y*_extent_input_u8_0)+_u3_x), 0, ((_extent_input_u8_1*_extent_input_u8_0)-1))*4)+2], _b_input_u8_0[(clamp(((_u4_y*_extent_input_u8_0)+_u3_x), 0, ((_extent_input_u8_1*_extent_input_u8_0)-1))*4)+3]);
const uint8_t _t1_0 = _t1.x;
const uint8_t _t1_1 = _t1.y;
const uint8_t _t1_2 = _t1.z;
const uint8_t _t1_3 = _t1.w;
    const uint8_t _u5_c_0 = _t1_0;
    const uint8_t _u5_c_1 = _t1_1;
    const uint8_t _u5_c_2 = _t1_2;
    const uint8_t _u5_c_3 = _t1_3;
    _b_result_u8_out_0[((((_u4_y*_extent_result_u8_0)+_u3_x)*4)+0)] = ((uint8_t)_u5_c_0);
    _b_result_u8_out_0[((((_u4_y*_extent_result_u8_0)+_u3_x)*4)+1)] = ((uint8_t)_u5_c_1);
    _b_result_u8_out_0[((((_u4_y*_extent_result_u8_0)+_u3_x)*4)+2)] = ((uint8_t)_u1_level);
    _b_result_u8_out_0[((((_u4_y*_extent_result_u8_0)+_u3_x)*4)+3)] = ((uint8_t)((uint8_t)_u2_count));
}
