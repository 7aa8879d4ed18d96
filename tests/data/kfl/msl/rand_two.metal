#pragma clang diagnostic ignored "-Wunused-variable"
#include <metal_stdlib>
using namespace metal;
struct RandomGenerator
{
    uint32_t _seed;
    RandomGenerator(uint32_t seed) : _seed(seed) {}
    uint32_t Next()
    {
        uint32_t x = _seed;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        _seed = x;
        return x;
    }
    void AddNextSeed( uint32_t nextSeed )
    {
        Next();
        _seed *= (1 + nextSeed);
    }
    float FNext()
    {
        return ((float)Next()) / 4294967295;
    }
};
kernel void _k_noise(
  device float* _b_noise_out_0,
  constant int32_t* param32_in,
  uint2 grid_idx [[thread_position_in_grid]])
{
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunused-variable"
  const int32_t _u0_x = (int32_t)grid_idx.x;
  const int32_t _u1_y = (int32_t)grid_idx.y;
  const int32_t _extent_noise_0 = param32_in[0];
  const int32_t _extent_noise_1 = param32_in[1];
#pragma clang diagnostic pop
  RandomGenerator rgen(3077866169);
  rgen.AddNextSeed(grid_idx.x);
  rgen.AddNextSeed(grid_idx.y);
    _b_noise_out_0[((_u1_y*_extent_noise_0)+_u0_x)] = rgen.FNext();
}
kernel void _k_result_u8(
  device uint8_t* _b_result_u8_out_0,
  device const float* _b_noise_0,
  constant int32_t* param32_in,
  uint2 grid_idx [[thread_position_in_grid]])
{
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunused-variable"
  const int32_t _u2_x = (int32_t)grid_idx.x;
  const int32_t _u3_y = (int32_t)grid_idx.y;
  const int32_t _extent_result_u8_0 = param32_in[0];
  const int32_t _extent_result_u8_1 = param32_in[1];
  const int32_t _extent_noise_0 = param32_in[2];
  const int32_t _extent_noise_1 = param32_in[3];
#pragma clang diagnostic pop
  RandomGenerator rgen(3468881834);
  rgen.AddNextSeed(grid_idx.x);
  rgen.AddNextSeed(grid_idx.y);
    const float _u4_n = _b_noise_0[clamp((((_u3_y%4)*_extent_noise_0)+(_u2_x%4)), 0, ((_extent_noise_1*_extent_noise_0)-1))];
    _b_result_u8_out_0[((((_u3_y*_extent_result_u8_0)+_u2_x)*4)+0)] = ((uint8_t)((uint8_t)(_u4_n*255.000000f)));
    _b_result_u8_out_0[((((_u3_y*_extent_result_u8_0)+_u2_x)*4)+1)] = ((uint8_t)((uint8_t)(rgen.FNext()*255.000000f)));
    _b_result_u8_out_0[((((_u3_y*_extent_result_u8_0)+_u2_x)*4)+2)] = ((uint8_t)0);
    _b_result_u8_out_0[((((_u3_y*_extent_result_u8_0)+_u2_x)*4)+3)] = ((uint8_t)255);
}
