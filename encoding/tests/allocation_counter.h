#pragma once
// This test program replaces the global operator new and counts every call.
long allocationCount();
