#pragma once

#include <string_view>

namespace reader_simulator {

/// A fictitious family. Written here in UTF-8, and served in the encoding it declares.
inline constexpr std::string_view DEFAULT_CARD = R"(<?xml version="1.0" encoding="ISO-8859-1"?>
<donneesVitale>
  <listeBenef>
    <beneficiaire>
      <ident>
        <nomUsuel>LEFÈVRE</nomUsuel>
        <nomPatronymique>MÜLLER</nomPatronymique>
        <prenomUsuel>HÉLÈNE</prenomUsuel>
        <nir>285039999900132</nir>
        <adresse>
          <ligne1>MME LEFÈVRE HÉLÈNE</ligne1>
          <ligne3>12 ALLÉE DES CHÂTAIGNIERS</ligne3>
          <ligne5>99999 VALFLEURY</ligne5>
        </adresse>
        <rangDeNaissance>1</rangDeNaissance>
        <dateNaissance>15031985</dateNaissance>
      </ident>
      <amo>
        <qualBenef>00</qualBenef>
        <codeRegime>01</codeRegime>
        <caisse>999</caisse>
        <centreGestion>0042</centreGestion>
        <codeGestion>10</codeGestion>
        <infoCompl>0</infoCompl>
        <centreCarte>0042</centreCarte>
        <listePeriodesDroits>
          <periode><debut>01012026</debut><fin>31122030</fin></periode>
          <periode><debut>01012020</debut><fin>31122025</fin></periode>
        </listePeriodesDroits>
        <service><codeService>00</codeService></service>
        <medecinTraitant>O</medecinTraitant>
      </amo>
      <mutuelle>
        <listeTypeContrat><type>01</type></listeTypeContrat>
        <numIdent>99000123</numIdent>
        <services><typeService>1</typeService></services>
        <listePeriodes><periode><debut>01012026</debut><fin>31122030</fin></periode></listePeriodes>
        <indicTraitement>01</indicTraitement>
        <codeSTS>0</codeSTS>
      </mutuelle>
    </beneficiaire>
    <beneficiaire>
      <ident>
        <nomUsuel>LEFÈVRE</nomUsuel>
        <prenomUsuel>FRANÇOIS</prenomUsuel>
        <nir>285039999900132</nir>
        <rangDeNaissance>1</rangDeNaissance>
        <dateNaissance>02112012</dateNaissance>
      </ident>
      <amo>
        <qualBenef>06</qualBenef>
        <codeRegime>01</codeRegime>
        <caisse>999</caisse>
        <listePeriodesDroits><periode><debut>01012026</debut><fin>31122030</fin></periode></listePeriodesDroits>
      </amo>
    </beneficiaire>
    <beneficiaire>
      <ident>
        <nomUsuel>LEFÈVRE</nomUsuel>
        <prenomUsuel>ZOÉ</prenomUsuel>
        <nir>285039999900132</nir>
        <rangDeNaissance>1</rangDeNaissance>
        <dateNaissance>180627</dateNaissance>
      </ident>
      <amo>
        <qualBenef>06</qualBenef>
        <codeRegime>01</codeRegime>
        <caisse>999</caisse>
        <listePeriodesDroits><periode><debut>01012026</debut><fin>31122030</fin></periode></listePeriodesDroits>
      </amo>
    </beneficiaire>
  </listeBenef>
  <tech>
    <finValidite>31122035</finValidite>
    <numSerie>9900000001</numSerie>
  </tech>
</donneesVitale>
)";

} // namespace reader_simulator
