#!/bin/sh
# Builds the demo car-park database: one day of vehicles in and out of a
# 1500-space car park, some of them still inside.
#
#   demo/make_demo_db.sh [FILE]     (default: carpark.db beside this script)
#
# Tables as the car park system has them: TC_Inoutls (one row per visit,
# Out_time NULL while the vehicle is inside) and TC_RunSET (CWZS, the number
# of spaces). Needs the sqlite3 command-line tool. An existing file is replaced.
set -eu

file=${1:-$(dirname "$0")/carpark.db}
tmp=$file.new
rm -f "$tmp"
sqlite3 "$tmp" <<'SQL'
CREATE TABLE TC_RunSET (
    ID   INTEGER PRIMARY KEY,
    CWZS INTEGER NOT NULL,          -- spaces in the car park
    Park_name TEXT
);
INSERT INTO TC_RunSET (ID, CWZS, Park_name) VALUES (1, 1500, '示范停车场');

CREATE TABLE TC_Inoutls (
    Inout_id  INTEGER PRIMARY KEY,
    Car_no    TEXT NOT NULL,        -- number plate
    Card_type TEXT NOT NULL,        -- 月卡 (monthly) or 临时卡 (one visit)
    In_time   TEXT NOT NULL,
    In_gate   TEXT NOT NULL,
    Out_time  TEXT NULL,            -- NULL while the vehicle is inside
    Out_gate  TEXT NULL,
    Charge    NUMERIC NULL
);

-- 2600 visits that arrived within the last 17 hours and stay 15 minutes to
-- 8 hours, numbered in the order they came in; those whose stay has not
-- ended yet are inside, and so are a few that stay for the night.
INSERT INTO TC_Inoutls (Inout_id, Car_no, Card_type, In_time, In_gate, Out_time, Out_gate, Charge)
WITH RECURSIVE
    visit(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM visit WHERE i < 2600),
    timed(i, ago, stay) AS (
        SELECT i, 1019 - (i * 37) % 1020, 15 + (i * 613) % 480 FROM visit),
    visits(i, ago, stay, inside, monthly) AS (
        SELECT i, ago, stay, stay > ago OR i % 23 = 0, i % 4 = 0 FROM timed)
SELECT
    NULL,
    substr('粤京沪苏浙鲁川鄂湘闽', 1 + i % 10, 1) || substr('ABCDEFGHJK', 1 + (i * 7) % 10, 1)
        || printf('%05d', (i * 7919) % 100000),
    CASE WHEN monthly THEN '月卡' ELSE '临时卡' END,
    datetime('now', 'localtime', printf('-%d minutes', ago)),
    printf('入口%d', 1 + i % 2),
    CASE WHEN inside THEN NULL ELSE datetime('now', 'localtime', printf('-%d minutes', ago - stay)) END,
    CASE WHEN inside THEN NULL ELSE printf('出口%d', 1 + i % 3) END,
    CASE WHEN inside OR monthly THEN NULL ELSE 5 * (1 + stay / 60) END
FROM visits
ORDER BY ago DESC;
SQL
mv "$tmp" "$file"
