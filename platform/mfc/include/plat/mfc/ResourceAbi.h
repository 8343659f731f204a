#pragma once
#include <cstddef>

// The one function a language resource library exports. A resource is found by its kind and
// numeric id; the bytes stay valid while the library is loaded. Null when the id is unknown.
//   dialog template: XRC text of one wxPanel or wxDialog object named "DLG_<id>", UTF-8
//   string:          UTF-8 text without a terminating NUL
//   bitmap, icon:    a Windows BMP file image (icons 16 x 16)
enum KvlResourceKind : int { KVL_RES_DIALOG = 1, KVL_RES_STRING = 2, KVL_RES_BITMAP = 3, KVL_RES_ICON = 4 };

extern "C" {
typedef const void* (*KvlResFindFn)(int kind, int id, size_t* size);
const void* KvlResFind(int kind, int id, size_t* size);
}
