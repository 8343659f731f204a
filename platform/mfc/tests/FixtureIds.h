#pragma once

// Resource ids of the test resource library.
namespace mfctest {
constexpr int kDialog = 100;
constexpr int kPlaceholder = 110;  // a custom control: known by its name only
constexpr int kCaptioned = 120;    // a button with a caption
constexpr int kPicture = 121;      // a picture button without caption
constexpr int kUpBitmap = 300;
constexpr int kDownBitmap = 301;
constexpr int kBitmapSide = 32;
constexpr const char* kLibrary = "libmfc_test_resources.so";
}  // namespace mfctest
