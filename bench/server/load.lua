-- wrk script for load.sh: the method, token and body come from the environment, and done()
-- prints one line that load.sh reads: "result METHOD REQ_PER_S P50_MS P90_MS P99_MS ERRORS REQUESTS".
local method = os.getenv("VADIDE_LOAD_METHOD") or "GET"

wrk.method = method
wrk.headers["Authorization"] = "Bearer " .. os.getenv("VADIDE_LOAD_TOKEN")
if method ~= "GET" then
    wrk.headers["Content-Type"] = "application/json"
    wrk.body = os.getenv("VADIDE_LOAD_BODY")
end

function done(summary, latency, requests)
    local e = summary.errors
    -- "status" counts replies outside 2xx and 3xx: a refused or failed save is an error too.
    local errors = e.connect + e.read + e.write + e.status + e.timeout
    io.write(string.format("result %s %.0f %.2f %.2f %.2f %d %d\n", method,
        summary.requests / (summary.duration / 1e6),
        latency:percentile(50) / 1000, latency:percentile(90) / 1000, latency:percentile(99) / 1000,
        errors, summary.requests))
end
