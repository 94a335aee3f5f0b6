#pragma once

#include <atomic>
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
    std::vector<std::u16string> texts;
    // How many were captured; another thread may wait on it.
    std::atomic<int> count{0};
};
