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
    const int32_t _extent_r0_0 = 8;
    int32_t _b_r0_0[8];
    for(int32_t _u2_i = 0; _u2_i < _extent_r0_0; _u2_i++ )
    {
uint4 _t3 = uint4(_b_input_u8_0[(clamp(((_u1_y*_extent_input_u8_0)+(_u0_x+_u2_i)), 0, ((_extent_input_u8_1*_extent_input_u8_0)-1))*4)], _b_input_u8_0[(clamp(((_u1_y*_extent_input_u8_0)+(_u0_x+_u2_i)), 0, ((_extent_input_u8_1*_extent_input_u8_0)-1))*4)+1], _b_input_u8_0[(clamp(((_u1_y*_extent_input_u8_0)+(_u0_x+_u2_i)), 0, ((_extent_input_u8_1*_extent_input_u8_0)-1))*4)+2], _b_input_u8_0[(clamp(((_u1_y*_extent_input_u8_0)+(_u0_x+_u2_i)), 0, ((_extent_input_u8_1*_extent_input_u8_0)-1))*4)+3]);
const uint8_t _t3_0 = _t3.x;
const uint8_t _t3_1 = _t3.y;
const uint8_t _t3_2 = _t3.z;
const uint8_t _t3_3 = _t3.w;
_b_r0_0[_u2_i] = ((int32_t)_t3_0);
    }
    int32_t _t2 = _b_r0_0[0];
for(int32_t _t0 = 1; _t0 < _extent_r0_0; _t0++ )
    {
const int32_t _t1 = _b_r0_0[clamp(_t0, 0, (_extent_r0_0-1))];
_t2 = (_t1+_t2);
_b_r0_0[_t0] = _t2;
    }
    _b_result_u8_out_0[((((_u1_y*_extent_result_u8_0)+_u0_x)*4)+0)] = ((uint8_t)((uint8_t)(_b_r0_0[clamp(7, 0, (_extent_r0_0-1))]/8)));
    _b_result_u8_out_0[((((_u1_y*_extent_result_u8_0)+_u0_x)*4)+1)] = ((uint8_t)((uint8_t)(_b_r0_0[clamp(3, 0, (_extent_r0_0-1))]/4)));
    _b_result_u8_out_0[((((_u1_y*_extent_result_u8_0)+_u0_x)*4)+2)] = ((uint8_t)0);
    _b_result_u8_out_0[((((_u1_y*_extent_result_u8_0)+_u0_x)*4)+3)] = ((uint8_t)255);
}
