#include "host/row_pins.h"

RowSource::~RowSource() = default;
RowSink::~RowSink() = default;
