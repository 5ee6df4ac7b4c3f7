#pragma once

#include "modules/synth/StereoImager.h"
#include "ui/StackPanel.h"

namespace vh
{

// The stereo imager's panel: the correlation meter; the three band widths and the balance; the
// mono-bass switch; the mono frequency and the two split frequencies. Message thread only.
class ImagerPanel : public toneui::StackPanel
{
public:
    ImagerPanel (StereoImager& imager, ModuleUIContext& context);
};

} // namespace vh
