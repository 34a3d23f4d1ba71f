// A screen without a display: it plays a scripted key sequence and keeps the
// last frame, colour table and title it was given, so tests can look at what
// the viewer drew.
#pragma once

#include <string>
#include <vector>

#include "view/screen.h"

namespace kit {

class HeadlessScreen : public Screen {
 public:
  explicit HeadlessScreen(std::vector<Key> script = {});

  // Appends keys to the script.
  void push_keys(const std::vector<Key>& more);
  // When refusing, open() fails as a window that cannot be created would.
  void refuse_open(bool refuse) { refuse_open_ = refuse; }

  bool open() override;
  void close() override;
  void set_palette(const DacTable& dac) override;
  void present(std::span<const uint8_t> frame, std::string_view title) override;
  // The next scripted key; once the script is used up, none, as if the user
  // had closed the window, so a test never waits for ever.
  std::optional<Key> wait_key() override;

  bool is_open() const { return open_; }
  int opens() const { return opens_; }
  int closes() const { return closes_; }
  int presents() const { return presents_; }
  int keys_read() const { return keys_read_; }
  size_t keys_left() const { return script_.size() - next_key_; }
  // What was presented last (all zero before the first present).
  const std::vector<uint8_t>& frame() const { return frame_; }
  uint8_t pixel(int x, int y) const { return frame_[size_t(y) * kScreenWidth + x]; }
  const DacTable& palette() const { return dac_; }
  const std::string& title() const { return title_; }

 private:
  std::vector<Key> script_;
  size_t next_key_ = 0;
  bool refuse_open_ = false;
  bool open_ = false;
  int opens_ = 0;
  int closes_ = 0;
  int presents_ = 0;
  int keys_read_ = 0;
  std::vector<uint8_t> frame_;
  DacTable dac_{};
  std::string title_;
};

}  // namespace kit
