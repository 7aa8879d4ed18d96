// What the kernel-family suites share: a request of one identifier, rows compared as pixel words (a failure
// prints the whole row), and the check of a selection table against every identifier.
#pragma once

#include "vesk/blend/blt_info.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <type_traits>
#include <vector>

namespace vesk_test {

template <class D> vesk::CBltInfo<D> Request(int type)
{
    vesk::CBltInfo<D> info;
    info.type = vesk::TBltType(type);
    return info;
}

template <class P> std::vector<std::decay_t<decltype(P().Word())>> Words(const std::vector<P>& v)
{
    std::vector<std::decay_t<decltype(P().Word())>> w;
    for (const P& p : v)
        w.push_back(p.Word());
    return w;
}

// The source pixel type of a kernel: the rows onto one-bit destinations take a bit offset before it.
template <class F> struct TKernelSource;
template <class I, class D, class S> struct TKernelSource<void (*)(I, D*, const S*, int)>
{
    using type = S;
};
template <class I, class D, class S> struct TKernelSource<void (*)(I, D*, int, const S*, int)>
{
    using type = S;
};

// Every identifier, the out-of-range ones included, against the kernel the pair must select: the one
// `served` names for it, the fallback for any other. The row entry selects the same kernel.
template <class D, class F>
void ExpectSelection(const char* pair, F (*select)(const vesk::CBltInfo<D>*),
                     std::type_identity_t<F> fallback, const std::map<int, std::type_identity_t<F>>& served)
{
    using S = typename TKernelSource<F>::type;
    std::vector<int> ids = {INT_MIN, -1, 72, 99, INT_MAX};
    for (int id = 0; id < vesk::kBltTypeCount; ++id)
        ids.push_back(id);
    for (int id : ids) {
        const auto it = served.find(id);
        const F want = it != served.end() ? it->second : fallback;
        const vesk::CBltInfo<D> info = Request<D>(id);
        EXPECT_EQ(select(&info), want) << pair << " id " << id;
        EXPECT_EQ(vesk::GetBltFunc(&info, static_cast<const S*>(nullptr)), want) << pair << " id " << id;
    }
}

} // namespace vesk_test
