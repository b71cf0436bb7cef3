// Checks of the drop-file record field by field: each expected value with the field's name, so that a
// failure says which field is wrong.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "session/DoorSession.h"

template <typename T>
struct FieldWant {
    T DropFileRecord::*field;
    const char* name;
    T want;
};

template <typename T>
void ExpectFields(std::initializer_list<FieldWant<T>> fields) {
    for (const FieldWant<T>& f : fields) EXPECT_EQ(session.dropFile.*f.field, f.want) << f.name;
}
