#pragma once

// Item ids of the editor's two header menus: one flat id space per menu, sub-menus included.
namespace vh::ui::menuids
{

// Preset menu. Factory presets take 1 .. maxFactoryItems, user files 1000 .. 1000 + maxUserItems - 1;
// the lists are cut there, so no preset ever takes a command's id however many there are.
constexpr int firstFactory = 1;
constexpr int maxFactoryItems = 999;
constexpr int firstUser = 1000;
constexpr int maxUserItems = 4000;
constexpr int savePreset = 5000;
constexpr int copyToOtherSlot = 5001;
constexpr int resetToDefault = 5002;
constexpr int openPresetFolder = 5003;

// Settings menu: the interface sizes use their percentage as id.
constexpr int interfaceSizes[] { 75, 100, 125, 150, 200 };
constexpr int website = 901;
constexpr int about = 902;

} // namespace vh::ui::menuids
