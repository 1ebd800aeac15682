// What the busy engine process (pipeline_host) writes, shared with the test that kills it.
#pragma once

#include <string>

#include "EngineRigPipeline.h"

namespace enginerig {

inline std::wstring PipelineHostFile(const std::wstring& work, int file)
{
    return work + L"busy" + std::to_wstring(file) + L".dat";
}

// About 1.5 MB, of a size of its own in every file and round.
inline size_t PipelineHostContentSize(int file, int round)
{
    return 1500000 + 100003 * static_cast<size_t>(file) + 97 * static_cast<size_t>(round);
}

inline std::string PipelineHostContent(int file, int round)
{
    return MixedContent(PipelineHostContentSize(file, round), static_cast<uint32_t>(1000 * file + round));
}

}  // namespace enginerig
