#pragma once
// Parses a JSON file on a loader worker.
#include <json/value.h>

#include <string>

#include "zeph/utils/loader.h"

namespace zeph {

class JsonLoader : public Loader {
public:
    using Loader::Loader;
    ~JsonLoader() override;

    // Null until a successful parse; read only after wait().
    const Json::Value& value() const { return _value; }
    // Why the file gave no document, as logged ("Unable to read ...", "Error while parsing
    // json ..."); empty when it parsed or is still loading. Read only after wait().
    const std::string& error() const { return _error; }

protected:
    void doLoad(Logger& log) override;

private:
    Json::Value _value;
    std::string _error;
};

} // namespace zeph
