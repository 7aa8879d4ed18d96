#pragma clang diagnostic ignored "-Wunused-variable"
#include <metal_stdlib>
using namespace metal;
kernel void _k_ramp(
  device float* _b_ramp_out_0,
  constant int32_t* param32_in,
  uint grid_idx [[thread_position_in_grid]])
{
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunused-variable"
  const int32_t _u0_i = (int32_t)grid_idx;
  const int32_t _extent_ramp_0 = param32_in[0];
#pragma clang diagnostic pop
    _b_ramp_out_0[_u0_i] = ((((float)_u0_i)*0.500000f)+2.000000f);
}
kernel void _k_result_u8(
  device uint8_t* _b_result_u8_out_0,
  device const float* _b_ramp_0,
  constant int32_t* param32_in,
  uint2 grid_idx [[thread_position_in_grid]])
{
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunused-variable"
  const int32_t _u1_x = (int32_t)grid_idx.x;
  const int32_t _u2_y = (int32_t)grid_idx.y;
  const int32_t _extent_result_u8_0 = param32_in[0];
  const int32_t _extent_result_u8_1 = param32_in[1];
  const int32_t _extent_ramp_0 = param32_in[2];
#pragma clang diagnostic pop
    const float _u3_r = _b_ramp_0[clamp((_u1_x%8), 0, (_extent_ramp_0-1))];
    _b_result_u8_out_0[((((_u2_y*_extent_result_u8_0)+_u1_x)*4)+0)] = ((uint8_t)((uint8_t)_u3_r));
    _b_result_u8_out_0[((((_u2_y*_extent_result_u8_0)+_u1_x)*4)+1)] = ((uint8_t)0);
    _b_result_u8_out_0[((((_u2_y*_extent_result_u8_0)+_u1_x)*4)+2)] = ((uint8_t)0);
    _b_result_u8_out_0[((((_u2_y*_extent_result_u8_0)+_u1_x)*4)+3)] = ((uint8_t)255);
}
