// The chain's named fields, one row each: the name the state dump and the
// configuration file give a member of ChainState. The dump writes them in
// this order; the file holds some of them in an order of its own and takes
// their names from here, so a new field is one row.
#pragma once

#include <string_view>
#include <tuple>
#include <type_traits>

#include "simulation/chain_state.h"

namespace simulation {

// How a field is written follows its member's type: integers and enums as
// numbers, floats as reals, the time levels as arrays.
template <auto Member>
struct ChainField {
  static constexpr auto member = Member;
  std::string_view name;
};

inline constexpr std::tuple kChainFields{
    ChainField<&ChainState::ChainLength>{"ChainLength"},
    ChainField<&ChainState::CalcMode>{"CalcMode"},
    ChainField<&ChainState::WaveCoupling1>{"WaveCoupling1"},
    ChainField<&ChainState::WaveCoupling2>{"WaveCoupling2"},
    ChainField<&ChainState::DiffusionCoupling1>{"DiffusionCoupling1"},
    ChainField<&ChainState::DiffusionCoupling2>{"DiffusionCoupling2"},
    ChainField<&ChainState::MaterialBoundary>{"MaterialBoundary"},
    ChainField<&ChainState::MaterialDeviation>{"MaterialDeviation"},
    ChainField<&ChainState::LeftBoundaryKind>{"LeftBoundaryKind"},
    ChainField<&ChainState::RightBoundaryKind>{"RightBoundaryKind"},
    ChainField<&ChainState::BoundaryPeriod>{"BoundaryPeriod"},
    ChainField<&ChainState::LeftPhase>{"LeftPhase"},
    ChainField<&ChainState::RightPhase>{"RightPhase"},
    ChainField<&ChainState::LeftPulseCounter>{"LeftPulseCounter"},
    ChainField<&ChainState::RightPulseCounter>{"RightPulseCounter"},
    ChainField<&ChainState::DisplayStyle>{"DisplayStyle"},
    ChainField<&ChainState::ElementSpacing>{"ElementSpacing"},
    ChainField<&ChainState::ClampIndex>{"ClampIndex"},
    ChainField<&ChainState::ClampValue>{"ClampValue"},
    ChainField<&ChainState::ChainNew>{"ChainNew"},
    ChainField<&ChainState::ChainCur>{"ChainCur"},
    ChainField<&ChainState::ChainPrev>{"ChainPrev"},
    ChainField<&ChainState::ChainPrev2>{"ChainPrev2"},
};

// The row's name of Member; empty when Member has no row.
template <auto Member>
consteval std::string_view ChainFieldName() {
  std::string_view name;
  std::apply(
      [&name](const auto&... field) {
        const auto take = [&name]<class Field>(const Field& row) {
          if constexpr (std::is_same_v<std::remove_cv_t<decltype(Field::member)>,
                                       decltype(Member)>) {
            if (Field::member == Member) name = row.name;
          }
        };
        (take(field), ...);
      },
      kChainFields);
  return name;
}

}  // namespace simulation
