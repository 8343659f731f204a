#pragma once
// A plain X window filled with one colour that records the keys and clicks it receives.
#include <memory>
#include <string>

class KitWindow {
public:
    KitWindow(const std::string& display, const std::string& title, int x, int y, int w, int h,
              unsigned rgb);
    ~KitWindow();
    bool Ok() const;
    // Reads pending events: keys as text ('^' Escape, '>' Tab), buttons counted.
    void Drain(std::string& keys, int& buttons);

private:
    struct State;
    std::unique_ptr<State> s_;
};
