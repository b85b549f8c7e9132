#pragma once
// Database connection and query (placeholder until the database layer is built).
class TADOConnection {};
class TADOQuery {};
