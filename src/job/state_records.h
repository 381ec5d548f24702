// The two state records of one conversion cycle, joined from the field groups
// that the subsystems own. Only the job floor (and tests) see the whole
// records; every other file reaches its own group through its accessor
// (base/state_slice.h).
#pragma once

#include "barcode/barcode_fields.h"
#include "base/base_fields.h"
#include "base/globals.h"
#include "base/state_slice.h"
#include "config/config_fields.h"
#include "emulations/emulations_fields.h"
#include "io/codec_fields.h"
#include "io/io_fields.h"
#include "pcl/pcl_fields.h"
#include "prescribe/prescribe_fields.h"
#include "triggers/triggers_fields.h"

namespace qor {

// The parse and job state.
struct ParseStructRec : JoinedRecord<BaseParseFields, ConfigParseFields, CodecParseFields, IoParseFields,
                                     PclParseFields, BarcodeParseFields, TriggersParseFields, PrescribeParseFields,
                                     EmulationsParseFields> {};

// The command and settings record.
struct CommandsRec : JoinedRecord<BaseCommandsFields, ConfigCommandsFields, IoCommandsFields, PclCommandsFields,
                                  TriggersCommandsFields> {};

}  // namespace qor
