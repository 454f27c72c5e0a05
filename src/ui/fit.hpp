// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Fitting a control's text into its box: the largest font height, at most the designed one, at
// which the control's natural size fits. Pure arithmetic over a measurement the caller makes.
#include <functional>

namespace ui::fit {

// The control's natural size over its room with the text at a pixel height: 1 or less fits,
// above 1 is too large by that factor.
using OverflowAt = std::function<double(int px)>;

// The largest height in 1..designed that fits (designed itself when nothing smaller does),
// given that a control does not get smaller as its text gets larger. The size grows almost
// linearly with the height, so few heights need measuring: the designed one, an estimate from
// its overflow, and the next ones up or down from there to the answer.
int largest_fitting(int designed, const OverflowAt& overflow_at);

} // namespace ui::fit
