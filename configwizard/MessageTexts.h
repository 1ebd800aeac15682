// The two message-box buffers of the program flow: a string resource loaded as the text or as
// the caption, shown through the wizard's message-box interface (so tests can answer).
#pragma once

#include <windows.h>

constexpr size_t kMessageBufferChars = 512;

// Loads string id into the text buffer (cut to 511 characters); the buffer.
const char* LoadMessageText(UINT id);
// Loads string id into the caption buffer; the buffer.
const char* LoadCaptionText(UINT id);
// Shows the text buffer (as string textId) under captionId with the MB_ style; the button.
int ShowLoadedMessage(UINT textId, UINT captionId, UINT style);
