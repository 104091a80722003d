#include "support/Error.h"
#include "support/Json.h"

#include <gtest/gtest.h>

using namespace support;

namespace {

ORVALA_ENUM(Colour, RED, GREEN);

struct Outer {
    ORVALA_NESTED_ENUM(Kind, A, B);

    struct Inner {
        ORVALA_RECORD(Inner, "Outer.Inner", LeaveAbsentOut{});
        ORVALA_FIELD(Text, first);
        ORVALA_FIELD(Text, second, ReadThrough{&Inner::secondOrFirst});

        Text secondOrFirst() const { return second ? second : first; }
    };

    ORVALA_RECORD(Outer, "Outer");
    ORVALA_FIELD(Text, name);
    ORVALA_FIELD(std::optional<Secret>, pin);
    ORVALA_FIELD(Kind, kind);
    ORVALA_FIELD(Bytes, content);
    ORVALA_FIELD(TextMap, map);
    ORVALA_FIELD(std::vector<Inner>, inners);
};

const Outer SAMPLE{.pin = Secret("1234"),
                   .kind = Outer::Kind::B,
                   .content = {1, 255},
                   .map = {{"z", "1"}, {"a", "2"}},
                   .inners = {{}, {.first = "x"}}};

} // namespace

TEST(Record, TextFormAndJsonFollowTheFieldListAndHideSecrets) {
    EXPECT_EQ(toString(SAMPLE), "Outer(name=null, kind=B, content=[1, -1], map={z=1, a=2}, inners=["
                                "Outer.Inner(first=null, second=null), Outer.Inner(first=x, second=x)])");
    const std::string members =
        R"("kind":"B","content":"Af8=","map":{"z":"1","a":"2"},"inners":[{},{"first":"x","second":"x"}]})";
    EXPECT_EQ(writeJson(toJson(SAMPLE)), R"({"name":null,"pin":null,)" + members);
    EXPECT_EQ(writeJson(toJson(SAMPLE, Absent::LEFT_OUT)), "{" + members);
}

TEST(Record, EqualityComparesDerivedValues) {
    Outer other = SAMPLE;
    other.inners[1].second = "x";
    EXPECT_TRUE(other == SAMPLE);
    other.inners[1].second = "y";
    EXPECT_FALSE(other == SAMPLE);
}

TEST(Enum, IsLookedUpByExactNameOrOrdinal) {
    EXPECT_EQ(enumFromName<Colour>("GREEN"), Colour::GREEN);
    EXPECT_EQ(enumFromName<Colour>("green"), std::nullopt);
    EXPECT_EQ(enumFromOrdinal<Colour>(0), Colour::RED);
    EXPECT_EQ(enumFromOrdinal<Colour>(2), std::nullopt);
    EXPECT_EQ(enumFromOrdinal<Colour>(-1), std::nullopt);
}

TEST(Error, KeepsItsCausesAndWhereEachWasRaised) {
    const Error inner("inner", std::runtime_error("root"));
    const Error outer(std::nullopt, inner);

    EXPECT_EQ(messageOf(outer), std::nullopt);
    EXPECT_EQ(outer.cause(), "inner; caused by: root");
    ASSERT_EQ(outer.stack().size(), 2U);
    EXPECT_EQ(outer.stack()[0].fileName, "RecordTest.cpp");
    EXPECT_EQ(outer.stack()[0].lineNumber + 1, outer.stack()[1].lineNumber);
}
