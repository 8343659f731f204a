#pragma once
// Motion estimation for one 16x16 vector per macroblock: the best of a few predicted
// candidates, a diamond search on whole samples and a half-sample refinement, over the
// reference picture. Half samples are interpolated only where the refinement compares them,
// inside the comparison, so still areas never pay for them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/Picture.h"
#include "codec/Prediction.h"

namespace encoder {

class MotionSearch {
public:
    bool Allocate(int width, int height);
    // Starts a picture against a new reference, half samples rounded with the picture's rounding.
    void Prepare(const codec::EdgedPicture& reference, int rounding);

    struct Result {
        codec::MotionVector vector;
        uint32_t sad = 0;  // sum of absolute differences at the vector
    };
    // `current` is the macroblock's source at the reference's luma stride. Vectors stay within
    // the fcode's range and at most 16 samples outside the picture.
    // A candidate whose SAD is at most `enoughSad` (when not 0) ends the search at once.
    Result Search(const uint8_t* current, int mbx, int mby, codec::MotionVector predictor,
                  const codec::MotionVector* candidates, int candidateCount, int fcode, int quantiser,
                  uint32_t enoughSad = 0);

private:
    const codec::EdgedPicture* reference_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int stride_ = 0;
    int rounding_ = 0;
};

// Bits of one vector-difference component under an fcode.
int MotionComponentBits(int difference, int fcode);

}  // namespace encoder
