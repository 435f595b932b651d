#pragma once
// KindRegistration: how a shader kind enters the kind registry, shared by every kind. Register
// makes the kind's factory once (the registry's reference is kept for the run) and fills its
// pipeline tables: entry 0 the Fixed functions; entry 1 the Prog1 ones (kOwn), the Fixed ones
// again (kFixed), or nothing (kNone). Called again after a test took the kind out of the
// registry, it files the same factory again; never twice in it. The kinds make it a friend.

#include "render/shaders/pcVuvShader.h"

namespace shader_detail {

struct KindRegistration {
  enum class Prog1 { kOwn, kFixed, kNone };
  template <Prog1 prog1 = Prog1::kOwn, class Kind>
  static void Register(Kind*& factory, pcVuvShader::PipelineTables& tables) {
    using P = pcVuvShader;
    if (factory) {
      if (!P::FindFactory(Kind::s_uiRenderTypeHash)) P::_Register(Kind::s_uiRenderTypeHash, factory);
      return;
    }
    factory = new Kind();
    tables = {};
    tables.getState[0] = static_cast<P::GetStateFunc>(&Kind::GetState_Fixed);
    tables.begin[0] = static_cast<P::BeginEndFunc>(&Kind::Begin_Fixed);
    tables.end[0] = static_cast<P::BeginEndFunc>(&Kind::End_Fixed);
    tables.render[0] = static_cast<P::RenderFunc>(&Kind::Render_Fixed);
    if constexpr (prog1 == Prog1::kOwn) {
      tables.getState[1] = static_cast<P::GetStateFunc>(&Kind::GetState_Prog1);
      tables.begin[1] = static_cast<P::BeginEndFunc>(&Kind::Begin_Prog1);
      tables.end[1] = static_cast<P::BeginEndFunc>(&Kind::End_Prog1);
      tables.render[1] = static_cast<P::RenderFunc>(&Kind::Render_Prog1);
    } else if constexpr (prog1 == Prog1::kFixed) {
      tables.getState[1] = tables.getState[0];
      tables.begin[1] = tables.begin[0];
      tables.end[1] = tables.end[0];
      tables.render[1] = tables.render[0];
    }
    P::_Register(Kind::s_uiRenderTypeHash, factory);
  }
};

}  // namespace shader_detail
