#include "WizardMessages.h"

namespace {

class PlainMessageBoxes : public WizardMessageBoxes {
public:
    int Show(UINT, const std::string& text, UINT captionId, UINT style) override
    {
        return MessageBoxA(nullptr, text.c_str(), LoadWizardString(captionId).c_str(), style);
    }
};

PlainMessageBoxes g_plainBoxes;
WizardMessageBoxes* g_boxes = &g_plainBoxes;

}  // namespace

void SetWizardMessageBoxes(WizardMessageBoxes* boxes)
{
    g_boxes = boxes != nullptr ? boxes : &g_plainBoxes;
}

std::string LoadWizardString(UINT id, HINSTANCE module)
{
    // A string resource is at most 65535 characters; the README text is the longest (805).
    const wchar_t* resource = nullptr;
    int length = LoadStringW(module != nullptr ? module : GetModuleHandleW(nullptr), id, reinterpret_cast<wchar_t*>(&resource), 0);
    if (length <= 0 || resource == nullptr)
        return {};
    int size = WideCharToMultiByte(CP_ACP, 0, resource, length, nullptr, 0, nullptr, nullptr);
    std::string text(size, '\0');
    WideCharToMultiByte(CP_ACP, 0, resource, length, text.data(), size, nullptr, nullptr);
    return text;
}

int ShowWizardMessage(UINT textId, UINT captionId, UINT style, const std::string& name)
{
    std::string text = LoadWizardString(textId);
    for (size_t at = text.find("%s"); at != std::string::npos; at = text.find("%s", at + name.size()))
        text.replace(at, 2, name);
    return g_boxes->Show(textId, text, captionId, style);
}

int ShowWizardText(UINT textId, const std::string& text, UINT captionId, UINT style)
{
    return g_boxes->Show(textId, text, captionId, style);
}
