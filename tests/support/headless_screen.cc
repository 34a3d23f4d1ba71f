#include "support/headless_screen.h"

#include <algorithm>

namespace kit {

HeadlessScreen::HeadlessScreen(std::vector<Key> script) : script_(std::move(script)), frame_(kScreenBytes, 0) {}

void HeadlessScreen::push_keys(const std::vector<Key>& more) {
  script_.insert(script_.end(), more.begin(), more.end());
}

bool HeadlessScreen::open() {
  if (refuse_open_) return false;
  open_ = true;
  ++opens_;
  std::fill(frame_.begin(), frame_.end(), uint8_t{0});
  return true;
}

void HeadlessScreen::close() {
  if (!open_) return;
  open_ = false;
  ++closes_;
}

void HeadlessScreen::set_palette(const DacTable& dac) { dac_ = dac; }

void HeadlessScreen::present(std::span<const uint8_t> frame, std::string_view title) {
  ++presents_;
  std::copy_n(frame.begin(), std::min(frame.size(), frame_.size()), frame_.begin());
  title_ = title;
}

std::optional<Key> HeadlessScreen::wait_key() {
  ++keys_read_;
  if (next_key_ < script_.size()) return script_[next_key_++];
  return std::nullopt;
}

}  // namespace kit
