#pragma once
// The rules file the build puts into the data directory, loaded quietly.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <json/json.h>

#include "rules.h"

inline Rules shippedRules()
{
    Rules rules(zeph::Logger("rules", nullptr, zeph::Fatal));
    std::ifstream in(std::string(VORN_TEST_DATA_DIR) + "/rules.json");
    Json::Value doc;
    Json::Reader reader;
    EXPECT_TRUE(reader.parse(in, doc));
    rules.load(doc);
    return rules;
}
