#ifndef VIDEO_STANDARD_H
#define VIDEO_STANDARD_H
/* The picture size of each video standard (KVL_STANDARD_*), as the engine captures, codes and
   records it. C++ only. */
#include "Recbase.h"

struct KvlPictureSize {
    int width;
    int height;
};

/* 352 x 288 for PAL, 352 x 240 for NTSC (and any other value). */
constexpr KvlPictureSize KvlPictureSizeOf(int standard)
{
    return {352, standard == KVL_STANDARD_PAL ? 288 : 240};
}

/* The larger of the two: a buffer of this size holds a picture of either standard. */
inline constexpr KvlPictureSize kKvlLargestPicture = KvlPictureSizeOf(KVL_STANDARD_PAL);

#endif
