#pragma once
#include <map>
#include <string>

namespace kvllang {

// Ids above the viewer's own are the template captions of this library only.
enum Caption : int {
    CAP_OK = 9000, CAP_CANCEL, CAP_HOST, CAP_USER, CAP_PASSWORD, CAP_CTRLPORT, CAP_TRANSPORT, CAP_LOGIN_TITLE,
    CAP_CAMERA, CAP_STATION, CAP_DAY, CAP_SEARCH, CAP_REMOVE, CAP_PLAYBACK_TITLE, CAP_PTZ_TITLE, CAP_ZOOM,
    CAP_LENS, CAP_FOCUS, CAP_FOLDER, CAP_BROWSE, CAP_SHOW_SETUP, CAP_STANDARD, CAP_PAL, CAP_NTSC, CAP_DISPLAY,
    CAP_OVERLAY, CAP_OFFSCREEN, CAP_DONT_SHOW, CAP_PROPPAGE, CAP_DEVICES,
};

// The texts of this library's language: the viewer's strings and the template captions.
const std::map<int, std::string>& Texts();

std::string TemplateText(int id);  // XRC text of template id, empty when unknown
std::string PictureBmp(int id, bool icon);  // BMP file image, empty when unknown

}  // namespace kvllang
