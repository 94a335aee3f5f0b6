#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// The alerts raised while the object lives, captured instead of shown.
class CapturedAlerts
{
public:
    CapturedAlerts();
    ~CapturedAlerts();
    CapturedAlerts(const CapturedAlerts&) = delete;
    CapturedAlerts& operator=(const CapturedAlerts&) = delete;

    // Whether an alert's text holds the part.
    bool Saw(const std::u16string& part) const;

    std::vector<std::u16string> titles;
    // How many alerts were raised: another thread may wait on it.
    std::atomic<int32_t> raised{0};
    std::vector<std::u16string> texts;
};
