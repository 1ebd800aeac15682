#include "MessageTexts.h"

#include <cstring>

#include "WizardMessages.h"

namespace {

char g_messageText[kMessageBufferChars];
char g_captionText[kMessageBufferChars];

const char* LoadInto(char* buffer, UINT id)
{
    const std::string text = LoadWizardString(id);
    const size_t length = text.size() < kMessageBufferChars ? text.size() : kMessageBufferChars - 1;
    memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return buffer;
}

}  // namespace

const char* LoadMessageText(UINT id)
{
    return LoadInto(g_messageText, id);
}

const char* LoadCaptionText(UINT id)
{
    return LoadInto(g_captionText, id);
}

int ShowLoadedMessage(UINT textId, UINT captionId, UINT style)
{
    return ShowWizardText(textId, g_messageText, captionId, style);
}
