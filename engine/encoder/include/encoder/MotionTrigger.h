#pragma once
// When a channel's motion results raise the motion callback: on the third picture with
// motion since the last firing, or at once when the signal was lost or came back and the
// stream has already coded more than two pictures. Pictures without motion change nothing.
#include <cstdint>

namespace encoder {

class MotionTrigger {
public:
    // motionResult: 0, 1 movement, 2 signal lost or back; picturesEncoded counts this picture.
    // True when the callback fires now.
    bool OnPicture(int motionResult, uint64_t picturesEncoded) {
        if (motionResult == 0) {
            return false;
        }
        const int before = count_++;
        if (before >= 2 || (motionResult == 2 && picturesEncoded > 2)) {
            count_ = 0;
            return true;
        }
        return false;
    }
    int Count() const { return count_; }

private:
    int count_ = 0;
};

}  // namespace encoder
