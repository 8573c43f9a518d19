/*
 * Marks every tagged identity as a readable and writable record, whatever its tag is.
 */
#pragma once

#include "app/library/identity/Identity.h"
#include "app/library/records/RecordCoding.h"
#include "app/library/records/Uuid.h"

namespace plenix::library {

template <class Tag>
inline constexpr RecordForm recordForm<Identity<Tag>> = RecordForm::readWrite;

} // namespace plenix::library
