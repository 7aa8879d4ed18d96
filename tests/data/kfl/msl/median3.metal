#pragma clang diagnostic ignored "-Wunused-variable"
#include <metal_stdlib>
using namespace metal;
template <typename T>
void sort_1d( thread T* localbuf, int vecExtent, int extent )
{
    for (int j = 1; j < extent; j++) {
        for (int v = 0; v < vecExtent; v++) {
            T one = localbuf[j*vecExtent+v];
            int i = j - 1;
            while (i >= 0 && localbuf[i*vecExtent+v] > one) {
                localbuf[(i+1)*vecExtent+v] = localbuf[i*vecExtent+v];
                i--;
            }
            localbuf[(i+1)*vecExtent+v] = one;
        }
    }
}
void sort_int32_1d( thread int* localbuf, int vecExtent, int extent )
{
    sort_1d(localbuf, vecExtent, extent);
}
void sort_float32_1d( thread float* localbuf, int vecExtent, int extent )
{
    sort_1d(localbuf, vecExtent, extent);
}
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
    const int32_t _extent_r0_0 = 9;
    int32_t _b_r0_0[9];
    for(int32_t _u2_i = 0; _u2_i < _extent_r0_0; _u2_i++ )
    {
uint4 _t1 = uint4(_b_input_u8_0[(clamp(((((_u1_y+(_u2_i/3))-1)*_extent_input_u8_0)+((_u0_x+(_u2_i%3))-1)), 0, ((_extent_input_u8_1*_extent_input_u8_0)-1))*4)], _b_input_u8_0[(clamp(((((_u1_y+(_u2_i/3))-1)*_extent_input_u8_0)+((_u0_x+(_u2_i%3))-1)), 0, ((_extent_input_u8_1*_extent_input_u8_0)-1))*4)+1], _b_input_u8_0[(clamp(((((_u1_y+(_u2_i/3))-1)*_extent_input_u8_0)+((_u0_x+(_u2_i%3))-1)), 0, ((_extent_input_u8_1*_extent_input_u8_0)-1))*4)+2], _b_input_u8_0[(clamp(((((_u1_y+(_u2_i/3))-1)*_extent_input_u8_0)+((_u0_x+(_u2_i%3))-1)), 0, ((_extent_input_u8_1*_extent_input_u8_0)-1))*4)+3]);
const uint8_t _t1_0 = _t1.x;
const uint8_t _t1_1 = _t1.y;
const uint8_t _t1_2 = _t1.z;
const uint8_t _t1_3 = _t1.w;
_b_r0_0[_u2_i] = ((int32_t)_t1_0);
    }
    const int32_t _extent_r1_0 = 9;
    int32_t _b_r1_0[9];
    for(int32_t _u3_i = 0; _u3_i < _extent_r1_0; _u3_i++ )
    {
uint4 _t2 = uint4(_b_input_u8_0[(clamp(((((_u1_y+(_u3_i/3))-1)*_extent_input_u8_0)+((_u0_x+(_u3_i%3))-1)), 0, ((_extent_input_u8_1*_extent_input_u8_0)-1))*4)], _b_input_u8_0[(clamp(((((_u1_y+(_u3_i/3))-1)*_extent_input_u8_0)+((_u0_x+(_u3_i%3))-1)), 0, ((_extent_input_u8_1*_extent_input_u8_0)-1))*4)+1], _b_input_u8_0[(clamp(((((_u1_y+(_u3_i/3))-1)*_extent_input_u8_0)+((_u0_x+(_u3_i%3))-1)), 0, ((_extent_input_u8_1*_extent_input_u8_0)-1))*4)+2], _b_input_u8_0[(clamp(((((_u1_y+(_u3_i/3))-1)*_extent_input_u8_0)+((_u0_x+(_u3_i%3))-1)), 0, ((_extent_input_u8_1*_extent_input_u8_0)-1))*4)+3]);
const uint8_t _t2_0 = _t2.x;
const uint8_t _t2_1 = _t2.y;
const uint8_t _t2_2 = _t2.z;
const uint8_t _t2_3 = _t2.w;
_b_r1_0[_u3_i] = ((int32_t)_t2_1);
    }
    const int32_t _extent_r2_0 = 9;
    int32_t _b_r2_0[9];
    for(int32_t _u4_i = 0; _u4_i < _extent_r2_0; _u4_i++ )
    {
uint4 _t3 = uint4(_b_input_u8_0[(clamp(((((_u1_y+(_u4_i/3))-1)*_extent_input_u8_0)+((_u0_x+(_u4_i%3))-1)), 0, ((_extent_input_u8_1*_extent_input_u8_0)-1))*4)], _b_input_u8_0[(clamp(((((_u1_y+(_u4_i/3))-1)*_extent_input_u8_0)+((_u0_x+(_u4_i%3))-1)), 0, ((_extent_input_u8_1*_extent_input_u8_0)-1))*4)+1], _b_input_u8_0[(clamp(((((_u1_y+(_u4_i/3))-1)*_extent_input_u8_0)+((_u0_x+(_u4_i%3))-1)), 0, ((_extent_input_u8_1*_extent_input_u8_0)-1))*4)+2], _b_input_u8_0[(clamp(((((_u1_y+(_u4_i/3))-1)*_extent_input_u8_0)+((_u0_x+(_u4_i%3))-1)), 0, ((_extent_input_u8_1*_extent_input_u8_0)-1))*4)+3]);
const uint8_t _t3_0 = _t3.x;
const uint8_t _t3_1 = _t3.y;
const uint8_t _t3_2 = _t3.z;
const uint8_t _t3_3 = _t3.w;
_b_r2_0[_u4_i] = ((int32_t)_t3_2);
    }
    sort_int32_1d(_b_r0_0, 1, _extent_r0_0);
    sort_int32_1d(_b_r1_0, 1, _extent_r1_0);
    sort_int32_1d(_b_r2_0, 1, _extent_r2_0);
    uint4 _t0 = uint4(_b_input_u8_0[(clamp(((_u1_y*_extent_input_u8_0)+_u0_x), 0, ((_extent_input_u8_1*_extent_input_u8_0)-1))*4)], _b_input_u8_0[(clamp(((_u1_y*_extent_input_u8_0)+_u0_x), 0, ((_extent_input_u8_1*_extent_input_u8_0)-1))*4)+1], _b_input_u8_0[(clamp(((_u1_y*_extent_input_u8_0)+_u0_x), 0, ((_extent_input_u8_1*_extent_input_u8_0)-1))*4)+2], _b_input_u8_0[(clamp(((_u1_y*_extent_input_u8_0)+_u0_x), 0, ((_extent_input_u8_1*_extent_input_u8_0)-1))*4)+3]);
const uint8_t _t0_0 = _t0.x;
const uint8_t _t0_1 = _t0.y;
const uint8_t _t0_2 = _t0.z;
const uint8_t _t0_3 = _t0.w;
    _b_result_u8_out_0[((((_u1_y*_extent_result_u8_0)+_u0_x)*4)+0)] = ((uint8_t)((uint8_t)_b_r0_0[clamp(4, 0, (_extent_r0_0-1))]));
    _b_result_u8_out_0[((((_u1_y*_extent_result_u8_0)+_u0_x)*4)+1)] = ((uint8_t)((uint8_t)_b_r1_0[clamp(4, 0, (_extent_r1_0-1))]));
    _b_result_u8_out_0[((((_u1_y*_extent_result_u8_0)+_u0_x)*4)+2)] = ((uint8_t)((uint8_t)_b_r2_0[clamp(4, 0, (_extent_r2_0-1))]));
    _b_result_u8_out_0[((((_u1_y*_extent_result_u8_0)+_u0_x)*4)+3)] = ((uint8_t)_t0_3);
}
