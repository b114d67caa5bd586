#!/usr/bin/perl
# Writes the tiny country database the parser's tests look addresses up in, with Debian's
# MaxMind DB writer (libmaxmind-db-writer-perl). Its networks come from the ranges set aside
# for documentation, so no test depends on where a real address lies:
#
#   192.0.2.0/24      Germany (DE)
#   198.51.100.0/25   France (FR)
#   198.51.100.128/25 a record with only the country its network is registered in: Japan (JP)
#   203.0.113.0/24    a record without any country (only a continent)
#   2001:db8::/32     Brazil (BR)
#
#   perl write_country_db.pl OUTPUT.mmdb
use strict;
use warnings;
use MaxMind::DB::Writer::Tree;

my $output = shift or die "usage: $0 OUTPUT.mmdb\n";
my %types = (
    country            => 'map',
    registered_country => 'map',
    continent          => 'map',
    names              => 'map',
    iso_code           => 'utf8_string',
    code               => 'utf8_string',
    en                 => 'utf8_string',
    de                 => 'utf8_string',
);
my $tree = MaxMind::DB::Writer::Tree->new(
    ip_version            => 6,
    record_size           => 24,
    database_type         => 'Brimvale-Test-Country',
    languages             => ['en'],
    description           => { en => 'Countries of documentation networks, for tests' },
    alias_ipv6_to_ipv4    => 1,
    # The documentation networks are reserved ones, which the writer leaves out by default.
    remove_reserved_networks => 0,
    map_key_type_callback => sub { $types{ $_[0] } },
);
sub country {
    my ( $code, $english, $german ) = @_;
    return { iso_code => $code, names => { en => $english, de => $german } };
}
$tree->insert_network( '192.0.2.0/24',      { country => country( 'DE', 'Germany', 'Deutschland' ) } );
$tree->insert_network( '198.51.100.0/25',   { country => country( 'FR', 'France',  'Frankreich' ) } );
$tree->insert_network( '198.51.100.128/25', { registered_country => country( 'JP', 'Japan', 'Japan' ) } );
$tree->insert_network( '203.0.113.0/24',    { continent => { code => 'OC', names => { en => 'Oceania' } } } );
$tree->insert_network( '2001:db8::/32',     { country => country( 'BR', 'Brazil',  'Brasilien' ) } );
open my $file, '>:raw', $output or die "$output: $!\n";
$tree->write_tree($file);
close $file or die "$output: $!\n";
