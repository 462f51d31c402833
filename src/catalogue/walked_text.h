// The three ways a model's text is made from one walk over it: cut to what is drawn, handed on
// whole a piece at a time, or counted. A walk is called as walk(piece, factor): piece(text,
// isYName) takes each fixed piece, factor(code, name) each factor, and the walk stops when either
// returns true. One walk serving all three keeps the drawn, written and counted texts alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/base_funcs.h"
#include "data/drawn_name.h"
#include "data/message_text.h"
#include "data/session.h"
#include "data/text_sink.h"

namespace velmora {

// The text with every name cut to `nameChars`, ending once it is longer than a drawing shows.
template <class Walk>
std::string DrawnWalkedText(const Session& s, size_t nameChars, Walk walk) {
    std::string text;
    walk(
        [&](std::string_view piece, bool isYName) {
            if (isYName)
                text += DrawnNameText(piece, nameChars);
            else
                text += piece;
            return false;
        },
        [&](int32_t code, const std::string& name) {
            text += DrawnAsItStands(name, nameChars)
                        ? BaseFuncText(s, code, name)
                        : BaseFuncText(s, code, DrawnNameText(name, nameChars));
            return DrawnTextIsFull(text.size(), nameChars);
        });
    return text;
}

// The whole text, handed to `out` a piece at a time.
template <class Walk>
void WriteWalkedText(const Session& s, TextSink& out, Walk walk) {
    walk(
        [&](std::string_view piece, bool) {
            out.Write(piece);
            return false;
        },
        [&](int32_t code, const std::string& name) {
            WriteBaseFuncText(s, code, name, out);
            return false;
        });
}

// The bytes of the whole text, counted without making it.
template <class Walk>
size_t WalkedTextBytes(const Session& s, Walk walk) {
    size_t bytes = 0;
    walk(
        [&](std::string_view piece, bool) {
            bytes = AddBytes(bytes, piece.size());
            return false;
        },
        [&](int32_t code, const std::string& name) {
            bytes = AddBytes(bytes, BaseFuncTextBytes(s, code, name.size()));
            return false;
        });
    return bytes;
}

}  // namespace velmora
