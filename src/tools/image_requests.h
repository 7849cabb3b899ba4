// The images of a mkpackage run: as given, then placed by the board's layout.
#pragma once

#include <string>
#include <vector>

#include "tools/package_plan.h"

// Reads "POS" (0 to 4294967295, decimal or 0x hexadecimal) into `out`.
bool ParseU32(const std::string& text, uint32_t* out);
// Adds one image with its attributes (flash=OFFSET, name=NAME) to the requests.
bool RequestImage(const std::string& key, const std::string& file,
                  const std::vector<std::string>& attrs, const std::string& origin,
                  PackagePlan* plan, std::string* error);
// --image KEY=FILE[,flash=OFFSET][,name=NAME]
bool RequestImageOption(const std::string& arg, PackagePlan* plan, std::string* error);
// Selects the plan's board and gives every requested image its table position.
bool PlaceImages(PackagePlan* plan, std::string* error);
