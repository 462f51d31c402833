// A text handed on a piece at a time as it is made. A model text repeats long column names many
// times over; whoever writes one to a file or a stream passes each piece on, so the whole text is
// never held at once.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

class TextSink {
  public:
    virtual ~TextSink() = default;
    // The next piece of the text; pieces follow one another with nothing between them.
    virtual void Write(std::string_view piece) = 0;
};

// Gathers the pieces into one string: for texts known to be short, and for comparing.
class StringSink final : public TextSink {
  public:
    explicit StringSink(std::string& out) : out_(out) {}
    void Write(std::string_view piece) override { out_ += piece; }

  private:
    std::string& out_;
};

}  // namespace velmora
