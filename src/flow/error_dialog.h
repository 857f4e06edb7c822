// The update error dialog: "STRING_ERROR_UPDATE" with the failure's detail line, reported as an
// "exception" event and marking the flow as parked on an error.
#pragma once

#include <functional>
#include <string>

#include "flow/flow_context.h"
#include "model/state.h"

namespace flow {

// The code (when not 0) and a line break, the error text, then the detail in parentheses.
std::string ErrorDetailLine(const model::State& state);
void ShowErrorDialog(FlowContext& ctx, const model::State& state, const std::string& cancel_key,
                     const std::string& confirm_key, std::function<void(bool)> on_result);

}  // namespace flow
