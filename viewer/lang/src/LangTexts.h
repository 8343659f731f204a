#pragma once
#include <map>
#include <string>

#include "kvlres/ResourceIds.h"

namespace kvllang {

using namespace kvlres;

// The texts of this library's language: the viewer's strings and the template captions.
const std::map<int, std::string>& Texts();

std::string TemplateText(int id);  // XRC text of template id, empty when unknown
std::string PictureBmp(int id, bool icon);  // BMP file image, empty when unknown

}  // namespace kvllang
