// A flow state for tests that stands in a chosen place of the flow and does nothing, so that a
// test can put the model where it wants it and keep it there.
#pragma once

#include <cstdint>

#include "model/state.h"

namespace model {

class ParkedState : public State {
 public:
  ParkedState(int id, int32_t mode_value) : State(mode_value), id_(id) {}
  int Id() const override { return id_; }
  void Enter(State*) override {}
  void Tick() override {}
  void Exit(State*) override {}

 private:
  int id_;
};

}  // namespace model
