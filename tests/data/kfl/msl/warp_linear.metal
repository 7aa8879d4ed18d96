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
    const float _u2_w = ((float)(_extent_input_u8_0-1));
    const float _u3_h = ((float)(_extent_input_u8_1-1));
    const float _u4_u = ((((float)_u0_x)+(0.250000f*((float)(_u1_y%3))))/_u2_w);
    const float _u5_v = ((((float)_u1_y)+(0.500000f*((float)(_u0_x%2))))/_u3_h);
    const float _t0 = (_u4_u*((float)(_extent_input_u8_0-1)));
    const float _t1 = (_u5_v*((float)(_extent_input_u8_1-1)));
    const int32_t _t2 = ((int32_t)_t0);
    const int32_t _t3 = ((int32_t)_t1);
    const int32_t _t4 = (_t2+1);
    const int32_t _t5 = (_t3+1);
    const float _t6 = (_t0-((float)_t2));
    const float _t7 = (_t1-((float)_t3));
    uint4 _t24 = uint4(_b_input_u8_0[(((clamp(_t3, 0, (_extent_input_u8_1-1))*_extent_input_u8_0)+clamp(_t2, 0, (_extent_input_u8_0-1)))*4)], _b_input_u8_0[(((clamp(_t3, 0, (_extent_input_u8_1-1))*_extent_input_u8_0)+clamp(_t2, 0, (_extent_input_u8_0-1)))*4)+1], _b_input_u8_0[(((clamp(_t3, 0, (_extent_input_u8_1-1))*_extent_input_u8_0)+clamp(_t2, 0, (_extent_input_u8_0-1)))*4)+2], _b_input_u8_0[(((clamp(_t3, 0, (_extent_input_u8_1-1))*_extent_input_u8_0)+clamp(_t2, 0, (_extent_input_u8_0-1)))*4)+3]);
const uint8_t _t24_0 = _t24.x;
const uint8_t _t24_1 = _t24.y;
const uint8_t _t24_2 = _t24.z;
const uint8_t _t24_3 = _t24.w;
    const uint8_t _t8 = _t24_0;
    const uint8_t _t9 = _t24_1;
    const uint8_t _t10 = _t24_2;
    const uint8_t _t11 = _t24_3;
    uint4 _t25 = uint4(_b_input_u8_0[(((clamp(_t3, 0, (_extent_input_u8_1-1))*_extent_input_u8_0)+clamp(_t4, 0, (_extent_input_u8_0-1)))*4)], _b_input_u8_0[(((clamp(_t3, 0, (_extent_input_u8_1-1))*_extent_input_u8_0)+clamp(_t4, 0, (_extent_input_u8_0-1)))*4)+1], _b_input_u8_0[(((clamp(_t3, 0, (_extent_input_u8_1-1))*_extent_input_u8_0)+clamp(_t4, 0, (_extent_input_u8_0-1)))*4)+2], _b_input_u8_0[(((clamp(_t3, 0, (_extent_input_u8_1-1))*_extent_input_u8_0)+clamp(_t4, 0, (_extent_input_u8_0-1)))*4)+3]);
const uint8_t _t25_0 = _t25.x;
const uint8_t _t25_1 = _t25.y;
const uint8_t _t25_2 = _t25.z;
const uint8_t _t25_3 = _t25.w;
    const uint8_t _t12 = _t25_0;
    const uint8_t _t13 = _t25_1;
    const uint8_t _t14 = _t25_2;
    const uint8_t _t15 = _t25_3;
    uint4 _t26 = uint4(_b_input_u8_0[(((clamp(_t5, 0, (_extent_input_u8_1-1))*_extent_input_u8_0)+clamp(_t2, 0, (_extent_input_u8_0-1)))*4)], _b_input_u8_0[(((clamp(_t5, 0, (_extent_input_u8_1-1))*_extent_input_u8_0)+clamp(_t2, 0, (_extent_input_u8_0-1)))*4)+1], _b_input_u8_0[(((clamp(_t5, 0, (_extent_input_u8_1-1))*_extent_input_u8_0)+clamp(_t2, 0, (_extent_input_u8_0-1)))*4)+2], _b_input_u8_0[(((clamp(_t5, 0, (_extent_input_u8_1-1))*_extent_input_u8_0)+clamp(_t2, 0, (_extent_input_u8_0-1)))*4)+3]);
const uint8_t _t26_0 = _t26.x;
const uint8_t _t26_1 = _t26.y;
const uint8_t _t26_2 = _t26.z;
const uint8_t _t26_3 = _t26.w;
    const uint8_t _t16 = _t26_0;
    const uint8_t _t17 = _t26_1;
    const uint8_t _t18 = _t26_2;
    const uint8_t _t19 = _t26_3;
    uint4 _t27 = uint4(_b_input_u8_0[(((clamp(_t5, 0, (_extent_input_u8_1-1))*_extent_input_u8_0)+clamp(_t4, 0, (_extent_input_u8_0-1)))*4)], _b_input_u8_0[(((clamp(_t5, 0, (_extent_input_u8_1-1))*_extent_input_u8_0)+clamp(_t4, 0, (_extent_input_u8_0-1)))*4)+1], _b_input_u8_0[(((clamp(_t5, 0, (_extent_input_u8_1-1))*_extent_input_u8_0)+clamp(_t4, 0, (_extent_input_u8_0-1)))*4)+2], _b_input_u8_0[(((clamp(_t5, 0, (_extent_input_u8_1-1))*_extent_input_u8_0)+clamp(_t4, 0, (_extent_input_u8_0-1)))*4)+3]);
const uint8_t _t27_0 = _t27.x;
const uint8_t _t27_1 = _t27.y;
const uint8_t _t27_2 = _t27.z;
const uint8_t _t27_3 = _t27.w;
    const uint8_t _t20 = _t27_0;
    const uint8_t _t21 = _t27_1;
    const uint8_t _t22 = _t27_2;
    const uint8_t _t23 = _t27_3;
    const uint8_t _rres_s_0 = ((uint8_t)((((((float)_t8)*(1.000000f-_t6))+(((float)_t12)*_t6))*(1.000000f-_t7))+(((((float)_t16)*(1.000000f-_t6))+(((float)_t20)*_t6))*_t7)));
    const uint8_t _rres_s_1 = ((uint8_t)((((((float)_t9)*(1.000000f-_t6))+(((float)_t13)*_t6))*(1.000000f-_t7))+(((((float)_t17)*(1.000000f-_t6))+(((float)_t21)*_t6))*_t7)));
    const uint8_t _rres_s_2 = ((uint8_t)((((((float)_t10)*(1.000000f-_t6))+(((float)_t14)*_t6))*(1.000000f-_t7))+(((((float)_t18)*(1.000000f-_t6))+(((float)_t22)*_t6))*_t7)));
    const uint8_t _rres_s_3 = ((uint8_t)((((((float)_t11)*(1.000000f-_t6))+(((float)_t15)*_t6))*(1.000000f-_t7))+(((((float)_t19)*(1.000000f-_t6))+(((float)_t23)*_t6))*_t7)));
    _b_result_u8_out_0[((((_u1_y*_extent_result_u8_0)+_u0_x)*4)+0)] = _rres_s_0;
    _b_result_u8_out_0[((((_u1_y*_extent_result_u8_0)+_u0_x)*4)+1)] = _rres_s_1;
    _b_result_u8_out_0[((((_u1_y*_extent_result_u8_0)+_u0_x)*4)+2)] = _rres_s_2;
    _b_result_u8_out_0[((((_u1_y*_extent_result_u8_0)+_u0_x)*4)+3)] = _rres_s_3;
}
