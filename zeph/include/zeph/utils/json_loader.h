#pragma once
// Parses a JSON file on a loader worker.
#include <json/value.h>

#include "zeph/utils/loader.h"

namespace zeph {

class JsonLoader : public Loader {
public:
    using Loader::Loader;
    ~JsonLoader() override;

    // Null until a successful parse; read only after wait().
    const Json::Value& value() const { return _value; }

protected:
    void doLoad(Logger& log) override;

private:
    Json::Value _value;
};

} // namespace zeph
