#include "platform/core/PropertyList.h"
#include "platform/core/Value.h"

#include <gtest/gtest.h>

#include <limits>

using platform::Array;
using platform::Data;
using platform::Date;
using platform::Dictionary;
using platform::PropertyList;
using platform::Value;

TEST(Value, CopiesAreDeep) {
    Value original = Value::dictionary({{"list", Value::array({"a", "b"})}, {"inner", Value::dictionary({{"k", 1}})}});
    Value copy = original;
    copy.mutableDictionary()["list"].append("c");
    copy.mutableDictionary()["inner"].set("k", 2);
    EXPECT_EQ(original["list"].count(), 2u);
    EXPECT_EQ(original["inner"]["k"].intValue(), 1);
    EXPECT_EQ(copy["list"].count(), 3u);
    EXPECT_EQ(copy["inner"]["k"].intValue(), 2);

    // Assigning a part of a value to the value itself.
    Value v = original;
    v = v["inner"];
    EXPECT_EQ(v, Value::dictionary({{"k", 1}}));
    Value w = original;
    w = w;
    EXPECT_EQ(w, original);
}

TEST(Value, StringConversions) {
    struct Case {
        const char* text;
        long long integer;
        bool boolean;
        double real;
    } cases[] = {
        {"12abc", 12, true, 12},
        {"  -7", -7, true, -7},
        {"+0", 0, false, 0},
        {"-0.5", 0, false, -0.5},
        {"x", 0, false, 0},
        {"", 0, false, 0},
        {"YES", 0, true, 0},
        {"yes", 0, true, 0},
        {"true", 0, true, 0},
        {"NO", 0, false, 0},
        {"0", 0, false, 0},
        {"007", 7, true, 7},
        {" 1.5e3", 1, true, 1500},
        {"99999999999999999999", std::numeric_limits<long long>::max(), true, 1e20},
        {"-99999999999999999999", std::numeric_limits<long long>::min(), true, -1e20},
        {"5000000000", 5000000000LL, true, 5e9},
    };
    for (const auto& c : cases) {
        Value v(c.text);
        EXPECT_EQ(v.integerValue(), c.integer) << c.text;
        EXPECT_EQ(v.boolValue(), c.boolean) << c.text;
        EXPECT_DOUBLE_EQ(v.doubleValue(), c.real) << c.text;
    }
}

TEST(Value, NumberConversions) {
    EXPECT_EQ(Value(5000000000LL).stringValue(), "5000000000");
    EXPECT_EQ(Value(-3).stringValue(), "-3");
    EXPECT_EQ(Value(0.1).stringValue(), "0.1");
    EXPECT_EQ(Value(1.0).stringValue(), "1");
    EXPECT_EQ(Value(1.0 / 3).doubleValue(), std::stod(Value(1.0 / 3).stringValue()));
    EXPECT_EQ(Value(true).stringValue(), "1");
    EXPECT_EQ(Value(2.9).integerValue(), 2);
    EXPECT_EQ(Value(-2.9).integerValue(), -2);
    EXPECT_EQ(Value(1e30).integerValue(), std::numeric_limits<long long>::max());
    EXPECT_TRUE(Value(0.5).boolValue());
    EXPECT_FALSE(Value(0).boolValue());
    EXPECT_EQ(Value().stringValue(), "");
    EXPECT_EQ(Value::array({"a"}).integerValue(), 0);
}

TEST(Value, Equality) {
    EXPECT_EQ(Value(1), Value(1.0));
    EXPECT_EQ(Value(true), Value(1));
    EXPECT_NE(Value(1), Value("1"));
    EXPECT_NE(Value(1.5), Value(1));
    EXPECT_EQ(Value(), Value(nullptr));
    EXPECT_NE(Value(), Value(""));
    EXPECT_EQ(Value(Data{1, 2}), Value(Data{1, 2}));
    EXPECT_NE(Value(Data{1, 2}), Value(Data{1}));
    EXPECT_EQ(Value(Date::fromUnixTime(5)), Value(Date::fromUnixTime(5)));
    Value a = Value::dictionary({{"x", Value::array({1, "two", Value::dictionary({{"y", 3.5}})})}});
    Value b = Value::dictionary({{"x", Value::array({1, "two", Value::dictionary({{"y", 3.5}})})}});
    EXPECT_EQ(a, b);
    b.mutableDictionary()["x"].mutableArray()[2].set("y", 3.6);
    EXPECT_NE(a, b);
}

TEST(Value, AccessHelpers) {
    Value v;
    EXPECT_TRUE(v["missing"].isNull());
    EXPECT_TRUE(v.at(3).isNull());
    v.set("k", "v");
    EXPECT_TRUE(v.isDictionary());
    EXPECT_TRUE(v.contains("k"));
    v.remove("k");
    EXPECT_FALSE(v.contains("k"));
    Value s("text");
    s.append(1);   // any other kind is replaced
    EXPECT_TRUE(s.isArray());
    EXPECT_EQ(s.count(), 1u);
    EXPECT_TRUE(Value("x").asArray().empty());
    EXPECT_TRUE(Value(3).dataValue().empty());
}

TEST(Value, DescriptionInTheTextForm) {
    Value v = Value::dictionary({
        {"name", "plain"},
        {"spaced key", "two words"},
        {"list", Value::array({"a", "b c", 3, Value(Data{0x0a, 0x0b, 0x0c, 0x0d, 0x0e})})},
        {"empty", ""},
        {"quote", "say \"hi\"\n"},
        {"inner", Value::dictionary({{"k", true}})},
        {"none", Value::array()},
    });
    EXPECT_EQ(v.description(), "{\n"
                               "    empty = \"\";\n"
                               "    inner = {\n"
                               "        k = 1;\n"
                               "    };\n"
                               "    list = (\n"
                               "        a,\n"
                               "        \"b c\",\n"
                               "        3,\n"
                               "        <0a0b0c0d 0e>\n"
                               "    );\n"
                               "    name = plain;\n"
                               "    none = ();\n"
                               "    quote = \"say \\\"hi\\\"\\n\";\n"
                               "    \"spaced key\" = \"two words\";\n"
                               "}");
    // At the top a string is itself, a date in its readable form.
    EXPECT_EQ(Value("a b").description(), "a b");
    EXPECT_EQ(Value(Date::fromReferenceTime(0)).description(), "2001-01-01 00:00:00 +0000");

    // The text of a container reads back, every scalar as a string.
    auto back = PropertyList::fromText(v.description());
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)["quote"].asString(), "say \"hi\"\n");
    EXPECT_EQ((*back)["list"].at(1).asString(), "b c");
    EXPECT_EQ((*back)["list"].at(2), Value("3"));
    EXPECT_EQ((*back)["list"].at(3), Value(Data{0x0a, 0x0b, 0x0c, 0x0d, 0x0e}));
    EXPECT_EQ((*back)["empty"], Value(""));
    EXPECT_EQ((*back)["none"], Value::array());
}
