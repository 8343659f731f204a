// The two engine exports the PTZ page's preview calls: a 352 x 288 picture of one grey.
#include "Recbase.h"

#include <cstring>

extern "C" {

int KvlGetVideoSize(int* width, int* height) {
    *width = 352;
    *height = 288;
    return 0;
}

int KvlGetRGBData(int, uint8_t* buffer) {
    std::memset(buffer, 0x80, 352 * 288 * 3);
    return 0;
}

}  // extern "C"
