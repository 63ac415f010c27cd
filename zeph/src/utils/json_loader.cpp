#include "zeph/utils/json_loader.h"

#include "zeph/utils/json_reader.h"

namespace zeph {

JsonLoader::~JsonLoader() = default;

void JsonLoader::doLoad(Logger& log)
{
    std::string text, why;
    if (!readWholeFile(realPath(), text, why)) {
        log.error("Unable to read \"", path(), "\".");
        return;
    }
    // A document that fails to parse is not used at all: the value stays null.
    std::string error;
    if (!parseJson(text, _value, error)) log.error("Error while parsing json \"", path(), "\": ", error);
}

} // namespace zeph
