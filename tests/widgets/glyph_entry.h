#pragma once
// Building font descriptions in tests.
#include <initializer_list>
#include <json/json.h>

// One row of a font description's "chars": code, x, y, width, height, offset x, offset y, advance.
inline Json::Value glyphEntry(std::initializer_list<int> values)
{
    Json::Value e(Json::arrayValue);
    for (int v : values) e.append(v);
    return e;
}
