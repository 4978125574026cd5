#include "menus/config_files.h"

#include <string>

#include "machine/dos/dos.h"
#include "machine/dos/keyboard.h"
#include "machine/graphics/graphics.h"
#include "screen/pointer.h"
#include "toolkit/dialogs.h"

namespace menus {
namespace {

constexpr auto kFileNamePrompt = machine::Cp437("Bitte Dateinamen angeben");
constexpr std::int16_t kFileNameCells = 8;

// Umlauts and ß as German spells them without, so "Übung" is saved as
// "Uebung" and not as "bung"; anything else outside the name's characters is
// refused and said.
const toolkit::FieldSpelling& FileNameSpelling() {
  static const toolkit::FieldSpelling spelling = [] {
    toolkit::FieldSpelling s;
    const auto spell = [&s](char cp437, std::string_view as) {
      s.as[static_cast<unsigned char>(cp437)] = as;
    };
    spell(machine::Cp437("Ä").view()[0], "Ae");
    spell(machine::Cp437("Ö").view()[0], "Oe");
    spell(machine::Cp437("Ü").view()[0], "Ue");
    spell(machine::Cp437("ä").view()[0], "ae");
    spell(machine::Cp437("ö").view()[0], "oe");
    spell(machine::Cp437("ü").view()[0], "ue");
    spell(machine::Cp437("ß").view()[0], "ss");
    s.refusal_line = kFileNameRefusal.view();
    return s;
  }();
  return spelling;
}

void ShowMessage(std::string_view text) {
  toolkit::MessageBox({.x = 100, .y = 100, .ink = 0, .fill = machine::GetMaxColor(), .text = text},
                      MessageWin);
}

}  // namespace

void SaveConfig(config::SaveVariant variant, const config::ConfigSources& sources) {
  SaveRecord(config::CaptureForSaving(variant, sources));
}

void SaveRecord(const config::ConfigRecord& record) {
  // Paper in the highest colour, but black on a two-colour screen, where the
  // ink is that colour.
  const std::uint16_t max_color = machine::GetMaxColor();
  const std::uint16_t paper = (max_color == 1) ? 0 : max_color;
  machine::SetViewPort(0, 0, machine::GetMaxX(), machine::GetMaxY(), false);
  // "A".."z" includes [ \ ] ^ _ ` as well; none of them leaves the directory.
  const toolkit::CharSet allowed = toolkit::CharRange('0', '9') | toolkit::CharRange('A', 'z');
  const machine::String80 name = toolkit::InputBox({.x = 100,
                                                    .y = 120,
                                                    .ink = 1,
                                                    .paper = paper,
                                                    .prompt = kFileNamePrompt,
                                                    .max_len = kFileNameCells,
                                                    .allowed = allowed,
                                                    .default_text = "Test",
                                                    .spelling = &FileNameSpelling()});
  if (name.view() == toolkit::kCancelText) return;

  const auto bytes = config::EncodeConfig(record);
  if (!machine::WriteFileReplacing(std::string(name.view()) + ".cfg", bytes)) {
    ShowMessage(kStorageErrorText);
  }
}

bool LoadConfig(std::string_view name, const config::ConfigTargets& targets) {
  // Bytes after the layout are ignored, so they are not even read: a huge
  // file costs no more than a good one.
  const auto bytes = machine::ReadFileBytes(std::string(name), config::kConfigFileSize);
  if (!bytes) {
    ShowMessage(kStorageErrorText);
    // Normally at once: the key or button that closed the box is still there.
    while (!machine::KeyPressed() && !screen::MouseButtonDown()) {
    }
    return false;
  }
  config::ConfigRecord record;
  if (config::DecodeConfig(*bytes, record) != config::ConfigCheck::kOk) {
    ShowMessage(kNotAConfigText);
    return false;
  }
  config::ApplyConfig(record, targets);
  return true;
}

void ResetConfigState() {
  config::ResetCodecState();
  MessageWin = toolkit::WindowRec();
}

}  // namespace menus
